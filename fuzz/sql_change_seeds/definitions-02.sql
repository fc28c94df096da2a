create table films (title varchar(30) not null, year integer, category varchar(10), primary key (title));
alter table films modify (category varchar(30) not null default 'None');
insert into films (title, category) values ('Nope', null)
