create table films (title varchar(30) not null, year integer, category varchar(10), primary key (title));
insert into films values ('Heat', 1995, 'Crime'), ('Ran', 1985, 'Drama'), ('Brazil', 1985, 'Drama');
alter table films add (rating integer default 3, seen boolean);
select * from films order by title;
insert into films (title) values ('Alien');
select rating from films where title = 'Alien';
alter table films add (year integer)
