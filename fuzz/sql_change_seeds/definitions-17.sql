create table films (title varchar(30) not null, year integer, category varchar(10), primary key (title));
truncate table movies;
select count(*) as count from movies;
insert into movies (title) values ('After');
truncate movies;
truncate
